// What the settings screen loads when it is shown, the three requests side by side: the stored
// settings (into the form), the error-report consent (into the switch) and the application's version.
// A failed consent read leaves the switch on and a failed version read leaves it empty; a failed
// settings read keeps the form's defaults and is reported through `onLoadFailed`. Replies that come
// after the screen was left are dropped, and so is a consent reply after the user already chose.
import { useRef, useState } from 'react';
import { api, getAppVersion } from '../../api/client';
import { useLoad } from '../../components/useLoad';
import { formFromSettings, initialSettingsForm, type SettingsForm } from './settingsForm';

export function useStoredSettings(onLoadFailed: () => void) {
  const [loading, setLoading] = useState(true);
  const [form, setForm] = useState<SettingsForm>(initialSettingsForm);
  const [consent, setConsentState] = useState(true);
  const [version, setVersion] = useState('');
  const consentChosen = useRef(false);
  const loadFailed = useRef(onLoadFailed);
  loadFailed.current = onLoadFailed;

  useLoad(
    () => ({
      request: api.getSentryConsent(),
      onReply: (allowed) => {
        if (!consentChosen.current) setConsentState(allowed);
      },
      onFailure: () => {
        // The native side's own default: a consent that cannot be read counts as given.
      },
    }),
    [],
  );
  useLoad(
    () => ({
      request: getAppVersion(),
      onReply: setVersion,
      onFailure: () => {
        // No version to show; the field stays empty.
      },
    }),
    [],
  );
  useLoad(
    () => ({
      request: api.getSettings(),
      onReply: (settings) => {
        setForm((current) => formFromSettings(settings, current.sizingType));
        setLoading(false);
      },
      onFailure: () => {
        loadFailed.current();
        setLoading(false);
      },
    }),
    [],
  );

  const setConsent = (allowed: boolean) => {
    consentChosen.current = true;
    setConsentState(allowed);
  };

  return { loading, form, setForm, consent, setConsent, version };
}
