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
        pushq   %rbp
        .seh_pushreg %rbp
        pushq   %rbx
        .seh_pushreg %rbx
        pushq   %rsi
        .seh_pushreg %rsi
        pushq   %rdi
        .seh_pushreg %rdi
        pushq   %r12
        .seh_pushreg %r12
        pushq   %r13
        .seh_pushreg %r13
        pushq   %r14
        .seh_pushreg %r14
        pushq   %r15
        .seh_pushreg %r15
        subq    $0xC8, %rsp
        .seh_stackalloc 0xC8
        movaps  %xmm6, 0x20(%rsp)
        .seh_savexmm %xmm6, 0x20
        movaps  %xmm7, 0x30(%rsp)
        .seh_savexmm %xmm7, 0x30
        movaps  %xmm8, 0x40(%rsp)
        .seh_savexmm %xmm8, 0x40
        movaps  %xmm9, 0x50(%rsp)
        .seh_savexmm %xmm9, 0x50
        movaps  %xmm10, 0x60(%rsp)
        .seh_savexmm %xmm10, 0x60
        movaps  %xmm11, 0x70(%rsp)
        .seh_savexmm %xmm11, 0x70
        movaps  %xmm12, 0x80(%rsp)
        .seh_savexmm %xmm12, 0x80
        movaps  %xmm13, 0x90(%rsp)
        .seh_savexmm %xmm13, 0x90
        movaps  %xmm14, 0xA0(%rsp)
        .seh_savexmm %xmm14, 0xA0
        movaps  %xmm15, 0xB0(%rsp)
        .seh_savexmm %xmm15, 0xB0
        .seh_endprologue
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
        movaps  0x20(%rsp), %xmm6
        movaps  0x30(%rsp), %xmm7
        movaps  0x40(%rsp), %xmm8
        movaps  0x50(%rsp), %xmm9
        movaps  0x60(%rsp), %xmm10
        movaps  0x70(%rsp), %xmm11
        movaps  0x80(%rsp), %xmm12
        movaps  0x90(%rsp), %xmm13
        movaps  0xA0(%rsp), %xmm14
        movaps  0xB0(%rsp), %xmm15
        addq    $0xC8, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rdi
        popq    %rsi
        popq    %rbx
        popq    %rbp
        ret
        .seh_endproc
