/* The engine's version: one number for the setup stub and the uninstaller
   built from this tree, so that a setup can tell whether the uninstaller
   it carries is newer than the one a machine has. */
#ifndef UX_VERSION_H
#define UX_VERSION_H

#define UX_VERSION_NUMBERS 1, 1, 0, 0
#define UX_VERSION_TEXT "1.1.0.0"

#endif
