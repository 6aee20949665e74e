// The vi host layer.
