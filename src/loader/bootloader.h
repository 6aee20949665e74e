#pragma once
// The boot loader program: its start-up and its disc screens. The program's entry (the host
// options around it) is src/bootloader/main.cpp.

// The start-up in its order: the loader object (whose first allocation runs the memory
// start-up), its Initialize and InitVideo, the display by the TV format given to the text
// writer, the disc screens, the ROM font in the loader's own buffer, the pads, then the
// hand-over to "STUBRDVD.ELF". Returns only when the hand-over could not be made.
void BootLoaderMain();

// The loader's disc screens, installed in the drive watch: a message is four centred lines on
// black over the whole screen; when the trouble is over the screen goes black.
void BootLoaderInstallDiscScreens();
