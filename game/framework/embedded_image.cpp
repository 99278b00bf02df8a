// The game-data image, placed in the program's read-only data. The loader
// copies it at every game start (it patches the copy it walks), so the bytes
// here stay as built and serve a restart.
#include <cstdint>

#ifndef VD_GAME_IMAGE
#error "VD_GAME_IMAGE is the path of the packed game-data image, as a string"
#endif

asm(".section .rodata.vd_game_image,\"a\",@progbits\n"
    ".balign 16\n"
    ".global vd_game_image\n"
    "vd_game_image:\n"
    ".incbin \"" VD_GAME_IMAGE "\"\n"
    ".global vd_game_image_end\n"
    "vd_game_image_end:\n"
    ".byte 0\n"
    ".previous\n");
