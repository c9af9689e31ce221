/* The guarded call's frame: saves what the Windows x64 convention says a
   function keeps (rbx, rbp, rdi, rsi, r12-r15, xmm6-15, MXCSR and the x87
   control word), records its stack pointer for the fault guard, and calls
   the work. On a fault the guard's handler resumes the thread at
   zelk_guard_resume with that stack pointer, and the call returns 1 through
   the same epilogue; a normal return gives 0. The unwind directives let a
   C++ exception thrown by the work pass through.

   int zelk_guard_run(void (*work)(void*), void* context, uintptr_t* resume_stack) */
#include "runtime/guard/kept_registers.inc"

        .text
        .globl  zelk_guard_run
        .globl  zelk_guard_resume
        .def    zelk_guard_run; .scl 2; .type 32; .endef
        .seh_proc zelk_guard_run
zelk_guard_run:
        /* Home space, xmm6-15 at 0x20-0xBF, MXCSR at 0xC0, the x87
           control word at 0xC4. */
        kept_registers_prologue 0xD8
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
        kept_registers_epilogue 0xD8
        ret
        .seh_endproc
