#pragma once

// Qt's own texts (standard buttons, context menus, the calendar, file dialogs) in Spanish,
// and the es-AR locale for the names of months and days. Installed once per application
// object; false when Qt's Spanish catalogue is not on this machine.
bool InstallSpanishQtTexts();
