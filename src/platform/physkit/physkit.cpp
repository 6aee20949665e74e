// The physkit host layer.
