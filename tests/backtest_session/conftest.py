from session_kit import quick, run  # noqa: F401  (fixtures of the suite)
