#pragma once

// Puts the desk's language in force, for what the program says in its own
// words and for Qt's own texts (a message box's buttons): French on a French
// desk, English elsewhere. The desk says it: on Linux the locale variables
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), on Windows the user's display
// language. The window's captions, its title and the reply names are the
// site's, and never translated. Call once, after the application object is
// made and before anything is said.
void useTheDesksLanguage();
