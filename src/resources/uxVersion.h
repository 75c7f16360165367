/* The engine's version: one number for the setup stub and the uninstaller
   built from this tree, so that a setup can tell whether the uninstaller
   it carries is newer than the one a machine has. Raise it whenever the
   uninstaller reads anything new (1.2: data files in UTF-8), or a machine
   keeps an older one that cannot read the new products' files. */
#ifndef UX_VERSION_H
#define UX_VERSION_H

#define UX_VERSION_NUMBERS 1, 2, 0, 0
#define UX_VERSION_TEXT "1.2.0.0"

#endif
