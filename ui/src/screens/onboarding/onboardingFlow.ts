// The rules of the first-run page: three steps, Next on the first only while both agreements are
// ticked, the language button, and Start: the consent is stored first, and only once it is stored is
// onboarding marked done. A failure of either stops the sequence; the page says nothing and lets the
// user press Start again.

export const ONBOARDING_STEPS = 3;
export type OnboardingStep = 0 | 1 | 2;

export function canGoNext(step: OnboardingStep, agreed: boolean, responsible: boolean): boolean {
  return step !== 0 || (agreed && responsible);
}

// The button shows the language it switches to: "EN" on the Japanese page, "JA" otherwise.
export function languageButtonText(language: string): string {
  return language === 'ja' ? 'EN' : 'JA';
}

export function otherLanguage(language: string): 'ja' | 'en' {
  return language === 'ja' ? 'en' : 'ja';
}

export type StepDot = 'active' | 'completed' | '';

export function stepDots(step: OnboardingStep): StepDot[] {
  return Array.from({ length: ONBOARDING_STEPS }, (_, index) => (index === step ? 'active' : index < step ? 'completed' : ''));
}

export interface FinishCalls {
  setSentryConsent: (enabled: boolean) => Promise<unknown>;
  completeOnboarding: () => Promise<unknown>;
}

// True when both calls succeeded (the caller then opens the dashboard); false after the first failure.
export async function finishOnboarding(consent: boolean, calls: FinishCalls): Promise<boolean> {
  try {
    await calls.setSentryConsent(consent);
    await calls.completeOnboarding();
    return true;
  } catch {
    return false;
  }
}
