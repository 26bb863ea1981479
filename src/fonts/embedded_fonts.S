/* The seven font files the module carries, in read-only data. Each blob is followed by its 64-bit length.
   The files are found through the assembler's include path (the fonts/ directory). */

.macro embed_font name, file
    .section .rodata.quenlark_fonts, "a", @progbits
    .balign 16
    .globl \name\()_data
    .hidden \name\()_data
    .type \name\()_data, @object
\name\()_data:
    .incbin "\file"
\name\()_end:
    .size \name\()_data, \name\()_end - \name\()_data
    .balign 8
    .globl \name\()_size
    .hidden \name\()_size
    .type \name\()_size, @object
\name\()_size:
    .quad \name\()_end - \name\()_data
    .size \name\()_size, 8
.endm

embed_font quenlark_font_liberation_regular, "LiberationSans-Regular.ttf"
embed_font quenlark_font_liberation_bold, "LiberationSans-Bold.ttf"
embed_font quenlark_font_liberation_italic, "LiberationSans-Italic.ttf"
embed_font quenlark_font_liberation_bold_italic, "LiberationSans-BoldItalic.ttf"
embed_font quenlark_font_symbols, "DejaVuSans-Symbols.ttf"
embed_font quenlark_font_fira_math, "FiraMath-Regular.otf"
embed_font quenlark_font_stix_math, "STIXTwoMath-Regular.otf"

.section .note.GNU-stack, "", @progbits
