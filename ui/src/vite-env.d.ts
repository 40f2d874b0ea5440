// The build settings the interface reads (Vite puts VITE_* variables of the build's environment here).
/// <reference types="vite/client" />

interface ImportMetaEnv {
  // The interface's own error-report DSN; empty (the default) reports nothing.
  readonly VITE_KELVATRO_SENTRY_DSN?: string;
  // The product web site's base address, for the legal and manual links.
  readonly VITE_KELVATRO_SITE_URL?: string;
}
