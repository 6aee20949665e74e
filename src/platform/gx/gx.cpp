// The gx host layer.
