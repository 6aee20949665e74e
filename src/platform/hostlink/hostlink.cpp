// The hostlink host layer.
