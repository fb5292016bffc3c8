// Fills the message editor's table of dialogs (EditorDialogs.h) with this folder's
// dialogs. The program calls it once at start-up; tests of the editor may fill the table
// with their own stand-ins instead.
#pragma once

void InstallEditorDialogs();
