"""The exception the library's failures raise."""

# The library's status codes by a short name each.
STATUS_NAMES = {1: "invalid argument", 2: "corrupt", 3: "need more data", 4: "limit", 5: "out of memory",
                6: "unsupported"}


class Error(ValueError):
    """A failure the lossy_gray library reported.

    ``status`` names it ("invalid argument", "corrupt", "need more data", "limit", "out of memory",
    "unsupported"), ``code`` is the library's status number and ``message`` its own explanation.
    """

    def __init__(self, message: str, code: int = 0, description: str = "") -> None:
        super().__init__(message, code, description)
        self.message = message
        self.code = code
        self.status = STATUS_NAMES.get(code, "unknown")
        self.description = description

    def __str__(self) -> str:
        return f"{self.message} ({self.description})" if self.description else self.message
