"""velmora: a trading client for the Chinese futures and options markets."""
