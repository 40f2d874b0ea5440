// Label helpers: stored identifiers as texts of the current language. Each looks its key up at the
// moment it is called; when neither the current nor the fallback table has a text, the identifier
// itself is shown (the lookup has already warned about the missing key on the console).
import { i18n } from '../i18n';

function labelOrIdentifier(group: string, identifier: string): string {
  const key = `${group}.${identifier}`;
  const text = i18n.t(key);
  return text === key ? identifier : text;
}

export function strategyLabel(strategyType: string): string {
  return labelOrIdentifier('strategy', strategyType);
}

export function statusLabel(status: string): string {
  return labelOrIdentifier('status', status);
}

// Either form of a data source kind ("sbi_hyper_sbi2" or "SbiHyperSbi2"): the tables hold both.
export function sourceTypeLabel(sourceType: string): string {
  return labelOrIdentifier('sourceType', sourceType);
}

// The strategies of a stored run: the `type` of each entry of params_json's `strategies` list joined
// with " + ", or the label of strategy_type when params_json holds no such list.
export function compositionLabel(strategyType: string, paramsJson: string | null | undefined): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(paramsJson ?? '');
  } catch {
    return strategyLabel(strategyType);
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return strategyLabel(strategyType);
  const strategies = (parsed as { strategies?: unknown }).strategies;
  if (!Array.isArray(strategies)) return strategyLabel(strategyType);
  return strategies
    .map((entry) => strategyLabel(String((entry as { type?: unknown } | null)?.type ?? '')))
    .join(' + ');
}

// "$" for the code "US" exactly, "¥" for everything else (null included).
export function currencySymbol(marketCode: string | null | undefined): string {
  return marketCode === 'US' ? '$' : '¥';
}

// The number locale of the current language: "en-US" for English, "ja-JP" otherwise.
export function numberLocale(): string {
  return i18n.language?.startsWith('en') ? 'en-US' : 'ja-JP';
}
