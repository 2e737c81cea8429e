<?xml version="1.0" encoding="UTF-8"?>
<!-- A book's table of contents: its title, then every entry that has a title, each linked to its
     chapter (the entry's own DOI, else the book's DOI and the entry's id). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="result_common.xsl"/>
  <!-- The xml method: the html method would escape "[", "%" and CJK in the hrefs. -->
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"/>

  <xsl:template match="/">
    <xsl:variable name="record" select="(books//metadata)[1]"/>
    <xsl:variable name="book" select="$record/@DOI"/>
    <div style="font-family:'[ORVI.FONT]'">
      <p class="header"><b><xsl:apply-templates select="$record/title" mode="text"/></b></p>
      <xsl:for-each select="books/*[not(self::book or self::metadata)]/descendant-or-self::*[@title]">
        <p class="chapter" style="margin-left:{count(ancestor::*[@title]) * 2}em">
          <xsl:choose>
            <xsl:when test="@doi or @DOI">
              <a href="ORVI://{(@doi | @DOI)[1]}"><xsl:value-of select="@title"/></a>
            </xsl:when>
            <xsl:when test="@id and string($book) != ''">
              <a href="ORVI://{$book}/{@id}"><xsl:value-of select="@title"/></a>
            </xsl:when>
            <xsl:otherwise><xsl:value-of select="@title"/></xsl:otherwise>
          </xsl:choose>
        </p>
      </xsl:for-each>
    </div>
  </xsl:template>
</xsl:stylesheet>
