#pragma once

// The program's messages as message boxes: information, error, yes/no questions, the close
// warning and questions with buttons of their own. The application object installs them.
void InstallMessageBoxes();
