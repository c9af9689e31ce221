/* Faults of each kind for the fault guard's tests, each one a
   void fault(void*) whose faulting instruction carries a label of its own,
   so a test knows the address the guard must report. */
        .text

        .macro  fault_function name
        .globl  \name
        .globl  \name\()_at
        .def    \name; .scl 2; .type 32; .endef
        .endm

        fault_function guard_fault_write_null
guard_fault_write_null:
        xorl    %eax, %eax
guard_fault_write_null_at:
        movl    $1, (%rax)
        ret

        fault_function guard_fault_read_null
guard_fault_read_null:
        xorl    %eax, %eax
guard_fault_read_null_at:
        movl    (%rax), %eax
        ret

        fault_function guard_fault_breakpoint
guard_fault_breakpoint:
guard_fault_breakpoint_at:
        int3
        ret

        fault_function guard_fault_illegal_instruction
guard_fault_illegal_instruction:
guard_fault_illegal_instruction_at:
        ud2
        ret

        fault_function guard_fault_divide_by_zero
guard_fault_divide_by_zero:
        xorl    %ecx, %ecx
        movl    $1, %eax
        cltd
guard_fault_divide_by_zero_at:
        idivl   %ecx
        ret

        fault_function guard_fault_privileged_instruction
guard_fault_privileged_instruction:
guard_fault_privileged_instruction_at:
        hlt
        ret

/* A call through a null pointer faults at address 0. */
        .globl  guard_fault_call_null
        .def    guard_fault_call_null; .scl 2; .type 32; .endef
guard_fault_call_null:
        subq    $0x28, %rsp
        xorl    %eax, %eax
        callq   *%rax
        addq    $0x28, %rsp
        ret

/* Clobbers every register the calling convention says a call keeps, then
   faults: the guarded call must give them back to its caller. */
        .globl  guard_fault_after_clobbering
        .def    guard_fault_after_clobbering; .scl 2; .type 32; .endef
guard_fault_after_clobbering:
        movq    $-1, %rbx
        movq    $-1, %rbp
        movq    $-1, %rsi
        movq    $-1, %rdi
        movq    $-1, %r12
        movq    $-1, %r13
        movq    $-1, %r14
        movq    $-1, %r15
        pcmpeqd %xmm6, %xmm6
        pcmpeqd %xmm7, %xmm7
        pcmpeqd %xmm8, %xmm8
        pcmpeqd %xmm9, %xmm9
        pcmpeqd %xmm10, %xmm10
        pcmpeqd %xmm11, %xmm11
        pcmpeqd %xmm12, %xmm12
        pcmpeqd %xmm13, %xmm13
        pcmpeqd %xmm14, %xmm14
        pcmpeqd %xmm15, %xmm15
        /* round toward zero, all exceptions masked */
        subq    $8, %rsp
        movl    $0x7F80, (%rsp)
        ldmxcsr (%rsp)
        addq    $8, %rsp
        xorl    %eax, %eax
        movl    $1, (%rax)
        ret

/* int guard_probe_under_own_handler(const void* address): reads a byte at
   the address under an exception handler of its own, as code that probes
   memory does; 1 when the read faulted (its handler took the fault and sent
   it on past the read), 0 when it read. It returns normally either way. */
        .globl  guard_probe_under_own_handler
        .def    guard_probe_under_own_handler; .scl 2; .type 32; .endef
        .seh_proc guard_probe_under_own_handler
        .seh_handler guard_probe_handler, @except
guard_probe_under_own_handler:
        subq    $0x28, %rsp
        .seh_stackalloc 0x28
        .seh_endprologue
        movzbl  (%rcx), %eax
        xorl    %eax, %eax
        jmp     1f
guard_probe_faulted:
        movl    $1, %eax
1:
        addq    $0x28, %rsp
        ret
        .seh_endproc

/* Its handler: an access violation (not while unwinding) goes on at
   guard_probe_faulted; anything else is someone else's.
   EXCEPTION_DISPOSITION (EXCEPTION_RECORD*, void*, CONTEXT*, void*) */
        .def    guard_probe_handler; .scl 3; .type 32; .endef
guard_probe_handler:
        movl    $1, %eax                /* ExceptionContinueSearch */
        testl   $0x66, 4(%rcx)          /* ExceptionFlags: unwinding */
        jnz     2f
        cmpl    $0xC0000005, (%rcx)     /* ExceptionCode */
        jne     2f
        leaq    guard_probe_faulted(%rip), %rdx
        movq    %rdx, 0xF8(%r8)         /* CONTEXT.Rip */
        xorl    %eax, %eax              /* ExceptionContinueExecution */
2:
        ret
