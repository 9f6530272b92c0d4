// Host bridge (placeholder until the page core lands): publishes the desktop flag.
(window as unknown as Record<string, unknown>).__norvikDesktop = { cfg: { apiBase: '', isLocal: false } };
