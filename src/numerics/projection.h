// Orthographic 3D camera from elevation and azimuth, vertex projection and the unit cube's screen box.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace quenlark::numerics {

using Vec3 = std::array<double, 3>;

struct Camera {
    Vec3 view;   // towards the viewer, unit length (zero when degenerate)
    Vec3 right;  // screen x, unit length
    Vec3 up;     // screen y, view x right
};

Camera make_camera(double elev_deg, double azim_deg);

// Data box and screen mapping of project3d: each axis normalised by (v - min) / span - 0.5, then
// device = centre +- (screen coordinate - screen centre) * scale.
struct ProjectionFrame {
    double xmin, xspan, ymin, yspan, zmin, zspan;
    double ccx, ccy, scx, scy, scale;
};

struct Projected {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> depth;
};

// Projects the first min(len) vertices; non-finite input gives non-finite output in place.
Projected project3d(std::span<const double> xs, std::span<const double> ys, std::span<const double> zs,
                    double elev_deg, double azim_deg, const ProjectionFrame& frame);

// (min_x, max_x, min_y, max_y) of the screen coordinates of the cube [-0.5, 0.5]^3; NaN values are ignored.
std::array<double, 4> cube_screen_bbox(double elev_deg, double azim_deg);

}  // namespace quenlark::numerics
