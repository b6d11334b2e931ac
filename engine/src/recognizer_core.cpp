// Implemented by the engine change.
