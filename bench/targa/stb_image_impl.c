// The reference decoder of the TGA benchmark, TGA only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO_WARNINGS
#include "stb_image.h"
