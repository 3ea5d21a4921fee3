// A site library that needs a DLL of its own, kept beside it: built once as
// that helper (HELPER) and once as the library, whose card-out check is the
// helper's answer.
#ifdef HELPER
extern "C" __declspec(dllexport) int helper_answer()
{
    return 42;
}
#else
extern "C" __declspec(dllimport) int helper_answer();

extern "C" __declspec(dllexport) void init_grafcet() {}

extern "C" __declspec(dllexport) int VerifCardOut(int)
{
    return helper_answer();
}
#endif
