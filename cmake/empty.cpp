// Placeholder for a component whose sources have not been written yet.
