/* The faults of guard_faults.S: each a void(void*) that faults at its _at
   label (for C and C++: the test mods use them too). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
void guard_fault_write_null(void*);
void guard_fault_read_null(void*);
void guard_fault_breakpoint(void*);
void guard_fault_illegal_instruction(void*);
void guard_fault_divide_by_zero(void*);
void guard_fault_privileged_instruction(void*);
void guard_fault_call_null(void*);
void guard_fault_after_clobbering(void*);
/* 1 when reading a byte at the address faulted and its own exception
   handler took the fault, 0 when it read; it returns normally either way. */
int guard_probe_under_own_handler(const void* address);
extern char guard_fault_write_null_at[];
extern char guard_fault_read_null_at[];
extern char guard_fault_breakpoint_at[];
extern char guard_fault_illegal_instruction_at[];
extern char guard_fault_divide_by_zero_at[];
extern char guard_fault_privileged_instruction_at[];
#ifdef __cplusplus
}
#endif
