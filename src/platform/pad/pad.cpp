// The pad host layer.
