<?xml version="1.0" encoding="UTF-8"?>
<!-- A full-text result page: per book its tick link and title, then its matching chapters, each
     linked to the chapter with its match count and context, then the paging bar. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="result_common.xsl"/>
  <!-- The xml method: the html method would escape "[", "%" and CJK in the hrefs. -->
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"/>

  <xsl:template match="/">
    <div style="font-family:'[ORVI.FONT]'">
      <xsl:call-template name="header"><xsl:with-param name="data" select="data"/></xsl:call-template>
      <xsl:apply-templates select="data/item"/>
      <xsl:call-template name="paging"><xsl:with-param name="result" select="data/result"/></xsl:call-template>
    </div>
  </xsl:template>

  <xsl:template match="item">
    <xsl:variable name="record" select="(.//metadata)[1]"/>
    <xsl:variable name="book">
      <xsl:choose>
        <xsl:when test="$record/@DOI"><xsl:value-of select="$record/@DOI"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="substring-before(concat(section[1]/@DOI, '/'), '/')"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <div class="book">
      <p>
        <xsl:call-template name="tick"><xsl:with-param name="doi" select="$book"/></xsl:call-template>
        <xsl:text> </xsl:text>
        <a href="GET_TOC://{$book}/__TOC"><b><xsl:apply-templates select="$record/title" mode="text"/></b></a>
      </p>
      <xsl:apply-templates select="section"/>
    </div>
  </xsl:template>

  <xsl:template match="section">
    <p class="section">
      <xsl:value-of select="@pos"/>
      <xsl:text>. </xsl:text>
      <a href="ORVI://{@DOI}"><xsl:apply-templates select="title" mode="text"/></a>
      <xsl:if test="match">
        <xsl:text> (</xsl:text><xsl:value-of select="match"/><xsl:text>)</xsl:text>
      </xsl:if>
      <xsl:for-each select="*[not(self::position or self::title or self::match)]">
        <br/><xsl:apply-templates select="." mode="text"/>
      </xsl:for-each>
    </p>
  </xsl:template>
</xsl:stylesheet>
