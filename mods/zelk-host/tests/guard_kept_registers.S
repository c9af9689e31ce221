#include "runtime/guard/kept_registers.inc"

        .text

/* uint32_t guard_check_kept_registers(void): calls
   guard_test_call_faulting(guard_fault_after_clobbering) with known values
   in every kept register and MXCSR, and returns 0 when the call faulted and
   all of them came back as they went in; else bit 0 (no fault) and a bit
   for each register that changed. */
        .macro  set_xmm reg, value
        movabs  $\value, %rax
        movq    %rax, \reg
        punpcklqdq \reg, \reg
        .endm

        .macro  check_gpr reg, value, bit
        movabs  $\value, %rax
        cmpq    %rax, \reg
        je      1f
        orl     $\bit, %r11d
1:
        .endm

        .macro  check_xmm reg, value, bit
        movabs  $\value, %rax
        movq    %rax, %xmm0
        punpcklqdq %xmm0, %xmm0
        pcmpeqd \reg, %xmm0
        pmovmskb %xmm0, %eax
        cmpl    $0xFFFF, %eax
        je      1f
        orl     $\bit, %r11d
1:
        .endm

        .globl  guard_check_kept_registers
        .def    guard_check_kept_registers; .scl 2; .type 32; .endef
        .seh_proc guard_check_kept_registers
guard_check_kept_registers:
        /* MXCSR as it came at 0xC0, the one set for the call at 0xC4. */
        kept_registers_prologue 0xC8
        stmxcsr 0xC0(%rsp)
        movl    $0x3F80, 0xC4(%rsp)                     /* round down, all masked */
        ldmxcsr 0xC4(%rsp)
        movabs  $0x1111111111111111, %rbx
        movabs  $0x2222222222222222, %rbp
        movabs  $0x3333333333333333, %rsi
        movabs  $0x4444444444444444, %rdi
        movabs  $0x5555555555555555, %r12
        movabs  $0x6666666666666666, %r13
        movabs  $0x7777777777777777, %r14
        movabs  $0x0888888888888888, %r15
        set_xmm %xmm6, 0x0101010101010106
        set_xmm %xmm7, 0x0101010101010107
        set_xmm %xmm8, 0x0101010101010108
        set_xmm %xmm9, 0x0101010101010109
        set_xmm %xmm10, 0x010101010101010A
        set_xmm %xmm11, 0x010101010101010B
        set_xmm %xmm12, 0x010101010101010C
        set_xmm %xmm13, 0x010101010101010D
        set_xmm %xmm14, 0x010101010101010E
        set_xmm %xmm15, 0x010101010101010F
        leaq    guard_fault_after_clobbering(%rip), %rcx
        callq   guard_test_call_faulting
        xorl    %r11d, %r11d
        cmpl    $1, %eax
        je      1f
        orl     $1, %r11d
1:
        check_gpr %rbx, 0x1111111111111111, 0x2
        check_gpr %rbp, 0x2222222222222222, 0x4
        check_gpr %rsi, 0x3333333333333333, 0x8
        check_gpr %rdi, 0x4444444444444444, 0x10
        check_gpr %r12, 0x5555555555555555, 0x20
        check_gpr %r13, 0x6666666666666666, 0x40
        check_gpr %r14, 0x7777777777777777, 0x80
        check_gpr %r15, 0x0888888888888888, 0x100
        check_xmm %xmm6, 0x0101010101010106, 0x200
        check_xmm %xmm7, 0x0101010101010107, 0x400
        check_xmm %xmm8, 0x0101010101010108, 0x800
        check_xmm %xmm9, 0x0101010101010109, 0x1000
        check_xmm %xmm10, 0x010101010101010A, 0x2000
        check_xmm %xmm11, 0x010101010101010B, 0x4000
        check_xmm %xmm12, 0x010101010101010C, 0x8000
        check_xmm %xmm13, 0x010101010101010D, 0x10000
        check_xmm %xmm14, 0x010101010101010E, 0x20000
        check_xmm %xmm15, 0x010101010101010F, 0x40000
        stmxcsr 0xC4(%rsp)
        movl    0xC4(%rsp), %eax
        andl    $0xFFC0, %eax                           /* without the sticky status flags */
        cmpl    $0x3F80, %eax
        je      1f
        orl     $0x80000, %r11d
1:
        ldmxcsr 0xC0(%rsp)
        movl    %r11d, %eax
        kept_registers_epilogue 0xC8
        ret
        .seh_endproc
