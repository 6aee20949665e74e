// System services of the game.
