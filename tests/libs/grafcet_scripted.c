/* A 32-bit automaton library for the tests, whose card-out checks answer a
   script: the comma-separated list in GRAFCET_SCRIPT, read at init_grafcet,
   then -2. "exit" ends the process in that call, "hang" never answers, "late"
   answers the next item 8 s late. A script that begins with "stall" never
   returns from init_grafcet. A script that begins with "noisy," makes
   both entry points print to standard output and read standard input, as a
   library built for debugging may. Its
   entry points are stdcall, exported as MinGW names them (init_grafcet@0,
   VerifCardOut@4); undecorated when linked with --kill-at. Built with
   EXPORT_BY_DEF, it exports the names of grafcet_msvc.def instead, those
   Microsoft's compiler gives (_init_grafcet@0, _VerifCardOut@4); with
   CDECL_ENTRY_POINTS, they are cdecl and exported undecorated, the caller
   popping the argument; with WITHOUT_VERIF_CARD_OUT, it has no card-out
   check. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef EXPORT_BY_DEF
#define EXPORTED
#else
#define EXPORTED __declspec(dllexport)
#endif
#ifdef CDECL_ENTRY_POINTS
#define ENTRY __cdecl
#else
#define ENTRY WINAPI
#endif

static char script[256];
static char* next;
static int noisy;

static void chatter(const char* entry)
{
    if (!noisy)
        return;
    printf("%s called\n", entry);
    fflush(stdout);
    (void)getchar();
}

EXPORTED void ENTRY init_grafcet(void);
EXPORTED void ENTRY init_grafcet(void)
{
    if (!GetEnvironmentVariableA("GRAFCET_SCRIPT", script, sizeof script))
        script[0] = '\0';
    next = script;
    if (strncmp(script, "stall", 5) == 0)
        Sleep(INFINITE);
    noisy = strncmp(script, "noisy,", 6) == 0;
    if (noisy)
        next += 6;
    chatter("init_grafcet");
}

#ifndef WITHOUT_VERIF_CARD_OUT
EXPORTED int32_t ENTRY VerifCardOut(int32_t value);
EXPORTED int32_t ENTRY VerifCardOut(int32_t value)
{
    char* answer = next;
    chatter("VerifCardOut");
    if (value != 5 || !answer || !*answer)
        return -2;
    next = answer + strcspn(answer, ",");
    if (*next)
        *next++ = '\0';
    if (strcmp(answer, "exit") == 0)
        ExitProcess(3);
    if (strcmp(answer, "hang") == 0)
        Sleep(INFINITE);
    if (strcmp(answer, "late") == 0) {
        Sleep(8000);
        return VerifCardOut(value);
    }
    return (int32_t)atoi(answer);
}
#endif
