/* Two copies of one small function: one is called directly, the other
   through its detour. */
        .text

/* int larp_benchmark_direct(int x): x + 1 */
        .globl  larp_benchmark_direct
        .def    larp_benchmark_direct; .scl 2; .type 32; .endef
larp_benchmark_direct:
        movl    %ecx, %eax                              /* 89 C8 */
        addl    $1, %eax                                /* 83 C0 01 */
        ret

/* int larp_benchmark_detoured(int x): x + 1 */
        .globl  larp_benchmark_detoured
        .def    larp_benchmark_detoured; .scl 2; .type 32; .endef
larp_benchmark_detoured:
        movl    %ecx, %eax                              /* 89 C8 */
        addl    $1, %eax                                /* 83 C0 01 */
        ret
