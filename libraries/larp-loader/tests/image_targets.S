/* Functions inside the test program's own image, for patches of an image's
   code pages (which Wine turns write-copy once they were writable). */
        .text

/* int larp_test_image_target(void): 0x11 */
        .globl  larp_test_image_target
        .def    larp_test_image_target; .scl 2; .type 32; .endef
larp_test_image_target:
        movl    $0x11, %eax                             /* B8 11 00 00 00 */
        ret

/* int larp_test_other_image_target(void): 0x22 */
        .globl  larp_test_other_image_target
        .def    larp_test_other_image_target; .scl 2; .type 32; .endef
larp_test_other_image_target:
        movl    $0x22, %eax                             /* B8 22 00 00 00 */
        ret

/* int larp_test_batch_target(void): 0x33 */
        .globl  larp_test_batch_target
        .def    larp_test_batch_target; .scl 2; .type 32; .endef
larp_test_batch_target:
        movl    $0x33, %eax                             /* B8 33 00 00 00 */
        ret

/* int larp_test_second_batch_target(void): 0x55, on the same page */
        .globl  larp_test_second_batch_target
        .def    larp_test_second_batch_target; .scl 2; .type 32; .endef
larp_test_second_batch_target:
        movl    $0x55, %eax                             /* B8 55 00 00 00 */
        ret
