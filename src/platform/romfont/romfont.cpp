// The romfont host layer.
