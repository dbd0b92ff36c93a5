// The stubs of the libraries loaded when first used (platform/lazy_library.hpp), for x86-64
// (System V calling convention). Each stub jumps through its slot; the slot first holds the
// stub's own resolving entry, which hands the descriptor to qrv_lazy_common. That saves every
// register that can carry arguments (variadic calls included), asks qrv_lazy_resolve for the
// address, which it also stores in the slot, restores the registers and jumps to the function
// as if it had been called directly. Built into the executable only, with the library file
// names as QRV_SONAME_* definitions (cmake/extra_lazy_libraries.cmake).

    .text
    .p2align 4
    .type qrv_lazy_common, @function
qrv_lazy_common:
    pushq %rbp
    movq %rsp, %rbp
    subq $208, %rsp
    andq $-16, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movq %r10, 56(%rsp)
    movdqa %xmm0, 64(%rsp)
    movdqa %xmm1, 80(%rsp)
    movdqa %xmm2, 96(%rsp)
    movdqa %xmm3, 112(%rsp)
    movdqa %xmm4, 128(%rsp)
    movdqa %xmm5, 144(%rsp)
    movdqa %xmm6, 160(%rsp)
    movdqa %xmm7, 176(%rsp)
    movq %r11, %rdi
    call qrv_lazy_resolve@PLT
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movq 56(%rsp), %r10
    movdqa 64(%rsp), %xmm0
    movdqa 80(%rsp), %xmm1
    movdqa 96(%rsp), %xmm2
    movdqa 112(%rsp), %xmm3
    movdqa 128(%rsp), %xmm4
    movdqa 144(%rsp), %xmm5
    movdqa 160(%rsp), %xmm6
    movdqa 176(%rsp), %xmm7
    movq %rbp, %rsp
    popq %rbp
    jmp *%r11
    .size qrv_lazy_common, .-qrv_lazy_common

// QRV_LAZY library_label, function: the stub of one function of one library.
.macro QRV_LAZY lib, name
    .text
    .globl \name
    .type \name, @function
    .p2align 4
\name:
    jmp *.Lslot_\name(%rip)
.Lresolve_\name:
    leaq .Ldesc_\name(%rip), %r11
    jmp qrv_lazy_common
    .size \name, .-\name
    .data
    .p2align 3
.Lslot_\name:
    .quad .Lresolve_\name
    .section .data.rel.ro,"aw"
    .p2align 3
.Ldesc_\name:
    .quad .Lslot_\name
    .quad \lib
    .asciz "\name"
.endm

// The library file names.
    .section .rodata
#define QRV_LIBRARY(label, soname) label: .asciz soname
#define QRV_FUNCTION(label, name)
#include "lazy_library_list.inc"
#undef QRV_LIBRARY
#undef QRV_FUNCTION

// The functions.
#define QRV_LIBRARY(label, soname)
#define QRV_FUNCTION(label, name) QRV_LAZY label, name
#include "lazy_library_list.inc"

    .section .note.GNU-stack,"",@progbits
