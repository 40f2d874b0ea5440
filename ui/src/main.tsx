// The script's start: the text tables and the language first (the i18n module sets them up as it
// loads), the style sheet, then the page.
import './i18n';
import './styles.css';
import { AppEntry } from './app/AppEntry';

AppEntry();
