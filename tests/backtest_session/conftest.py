from session_kit import quick, run, settings  # noqa: F401  (fixtures of the suite)
