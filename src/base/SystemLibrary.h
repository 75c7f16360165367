#pragma once
// Loading system libraries only from the system folder (Windows only). A
// setup is often started from a downloads folder; a DLL planted beside it
// must never be loaded in place of the system's own.
#include <string>

namespace ux {

// Restricts the process's DLL search to the system folder where the system
// supports it (SetDefaultDllDirectories). Call once, first thing.
// Returns true when the restriction is in force.
bool RestrictDllSearchToSystem();

// Loads a system library by bare name ("comctl32.dll") from the system
// folder: with the search restricted, or by its full system path when the
// system lacks the restriction. Returns the HMODULE, or nullptr.
void* LoadSystemLibrary(const std::string& name);

}  // namespace ux
