// The os host layer.
