// stb's image reader and writer, compiled into the tool where the target has
// no libstb to link (a cross or portable build uses Debian's headers, which
// are portable C, and builds their implementation here).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
