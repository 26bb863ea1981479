import pathlib
import sys

# Let tests import small shared helpers from this folder.
sys.path.insert(0, str(pathlib.Path(__file__).parent))
