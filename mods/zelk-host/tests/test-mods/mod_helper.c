/* A DLL that a mod ships beside itself (built as shipped/mod_helper.dll),
   and one of the same name that someone left elsewhere
   (planted/mod_helper.dll). Each says which it is. */
__declspec(dllexport) const char* mod_helper_says(void) { return MOD_HELPER_WORDS; }
