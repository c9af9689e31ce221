/* The guarded call's frame: saves what the Windows x64 convention says a
   function keeps (rbx, rbp, rdi, rsi, r12-r15, xmm6-15, MXCSR and the x87
   control word), records its stack pointer for the fault guard, and calls
   the work. On a fault the guard's handler resumes the thread at
   zelk_guard_resume with that stack pointer, and the call returns 1 through
   the same epilogue; a normal return gives 0. The unwind directives let a
   C++ exception thrown by the work pass through.

   int zelk_guard_run(void (*work)(void*), void* context, uintptr_t* resume_stack) */
        .text
        .globl  zelk_guard_run
        .globl  zelk_guard_resume
        .def    zelk_guard_run; .scl 2; .type 32; .endef
        .seh_proc zelk_guard_run
zelk_guard_run:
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
        /* 32 bytes of home space, xmm6-15 at 0x20-0xBF, MXCSR at 0xC0, the
           x87 control word at 0xC4; 0xD8 keeps rsp 16-byte aligned. */
        subq    $0xD8, %rsp
        .seh_stackalloc 0xD8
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
        fnstcw  0xC4(%rsp)
        movq    %rsp, (%r8)
        movq    %rcx, %rax
        movq    %rdx, %rcx
        callq   *%rax
        xorl    %eax, %eax
        jmp     1f
zelk_guard_resume:
        /* Reached from the guard's handler with rsp as recorded above; the
           other registers are the fault's, and are restored below. */
        cld
        fnclex
        fldcw   0xC4(%rsp)
        ldmxcsr 0xC0(%rsp)
        movl    $1, %eax
1:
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
        addq    $0xD8, %rsp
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
