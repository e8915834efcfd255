// acrxGetApiVersion: the host may read the API version from bytes 2 to 5 of the
// export's code as well as call it, so its first bytes are fixed:
//   EB 04        jump over the next four bytes
//   vv vv vv vv  the version, little-endian
//   E9 rel32     jump to the body, always the 5-byte form
// and the body returns the same version.
#include "builds/release.h"

    .text
    .globl acrxGetApiVersion
#ifdef __ELF__
    .type acrxGetApiVersion, @function
#endif
    .p2align 4
acrxGetApiVersion:
    .byte 0xEB, 0x04
    .long KELPORA_API_VERSION
    .byte 0xE9
    .long 1f - (. + 4)
1:
    movl $KELPORA_API_VERSION, %eax
    ret
#ifdef __ELF__
    .size acrxGetApiVersion, . - acrxGetApiVersion
    .section .note.GNU-stack, "", @progbits
#endif
