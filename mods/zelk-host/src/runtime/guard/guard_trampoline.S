/* The guarded call's frame: saves what the Windows x64 convention says a
   function keeps (rbx, rbp, rdi, rsi, r12-r15, xmm6-15, MXCSR and the x87
   control word), records its stack pointer in the guard's frame (whose
   address it keeps at 0xC8 in its own stack frame, for its exception
   handler), and calls the work. Its exception handler
   (zelk_guard_frame_handler) is asked after every handler of the code it
   calls; when the guard takes an exception, the thread resumes at
   zelk_guard_resume with that stack pointer and the call restores what it
   saved and returns 1; a normal return gives 0. The unwind directives let a
   C++ exception thrown by the work pass through.

   int zelk_guard_run(void (*work)(void*), void* context, GuardFrame* frame),
   frame->resume_stack being its first field. */
#include "runtime/guard/kept_registers.inc"

        .text
        .globl  zelk_guard_run
        .globl  zelk_guard_resume
        .def    zelk_guard_run; .scl 2; .type 32; .endef
        .seh_proc zelk_guard_run
        .seh_handler zelk_guard_frame_handler, @except
zelk_guard_run:
        /* Home space, xmm6-15 at 0x20-0xBF, MXCSR at 0xC0, the x87
           control word at 0xC4, the guard's frame at 0xC8. */
        kept_registers_prologue 0xD8, 1
        movq    %r8, 0xC8(%rsp)
        movq    %rsp, (%r8)
        movq    %rcx, %rax
        movq    %rdx, %rcx
        callq   *%rax
        /* The work returned: it kept what the convention says it keeps, so
           nothing saved above needs restoring. */
        xorl    %eax, %eax
        leaq    0xD8+8*8(%rsp), %rsp
        ret
zelk_guard_resume:
        /* Reached from the guard's handlers with rsp as recorded above; the
           other registers are the fault's, and are restored here. */
        cld
        fnclex
        fldcw   0xC4(%rsp)
        ldmxcsr 0xC0(%rsp)
        movl    $1, %eax
        kept_registers_epilogue 0xD8
        ret
        .seh_endproc
