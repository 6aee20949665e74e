// The dvd host layer.
