// What the run asks of Windows before its window opens.
#pragma once

// Neither the system nor the display may idle into sleep while the program runs (the state is
// never reset and lapses with the process), and the program asks to hear of a shutdown before
// every other application.
void KeepAwake();
