// The Win32 subset on a virtual desktop (placeholder until its sources land).
