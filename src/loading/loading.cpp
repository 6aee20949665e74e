// Loading: resource streams and file types.
